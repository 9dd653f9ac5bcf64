<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TTesteCodigoBoleto</name>
    <message>
        <source>Linha Digitável</source>
        <translation>Línea digitable</translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Código de Barras</translation>
    </message>
    <message>
        <source>boleto bancário, código de barras</source>
        <translation>boleto bancario, código de barras</translation>
    </message>
    <message>
        <source>boleto bancário, linha digitável</source>
        <translation>boleto bancario, línea digitable</translation>
    </message>
    <message>
        <source>arrecadação, código de barras</source>
        <translation>recaudación, código de barras</translation>
    </message>
    <message>
        <source>arrecadação, linha digitável</source>
        <translation>recaudación, línea digitable</translation>
    </message>
    <message>
        <source>fora do código: sem posição ou tamanho</source>
        <translation>fuera del código: sin posición o tamaño</translation>
    </message>
    <message>
        <source>fora do código: posições %1 a %2 de %3</source>
        <translation>fuera del código: posiciones %1 a %2 de %3</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora da linha digitável, que tem %1 dígitos.</source>
        <translation>La posición y el tamaño de este campo caen fuera de la línea digitable, que tiene %1 dígitos.</translation>
    </message>
    <message>
        <source>A posição e o tamanho deste campo caem fora do código de barras, que tem %1 dígitos.</source>
        <translation>La posición y el tamaño de este campo caen fuera del código de barras, que tiene %1 dígitos.</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Orden</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Campo</translation>
    </message>
    <message>
        <source>Descrição Campo</source>
        <translation>Descripción Campo</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Posición</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Valor lido</source>
        <translation>Valor leído</translation>
    </message>
    <message>
        <source>Cole ou digite a linha digitável (47 ou 48 dígitos) ou o código de barras (44 dígitos) de um boleto, com ou sem pontos e espaços.</source>
        <translation>Pegue o escriba la línea digitable (47 o 48 dígitos) o el código de barras (44 dígitos) de un boleto, con o sin puntos y espacios.</translation>
    </message>
    <message>
        <source>Código válido: %1.</source>
        <translation>Código válido: %1.</translation>
    </message>
    <message>
        <source>O código não confere:</source>
        <translation>El código no es correcto:</translation>
    </message>
    <message>
        <source>Segmento:</source>
        <translation>Segmento:</translation>
    </message>
    <message>
        <source>Banco:</source>
        <translation>Banco:</translation>
    </message>
    <message>
        <source>Valor de referência:</source>
        <translation>Valor de referencia:</translation>
    </message>
    <message>
        <source>Valor:</source>
        <translation>Valor:</translation>
    </message>
    <message>
        <source>%1 (fator %2)</source>
        <translation>%1 (factor %2)</translation>
    </message>
    <message>
        <source>sem vencimento (fator %1)</source>
        <translation>sin vencimiento (factor %1)</translation>
    </message>
    <message>
        <source>O código de barras é desenhado aqui quando o código for válido.</source>
        <translation>El código de barras se dibuja aquí cuando el código sea válido.</translation>
    </message>
    <message>
        <source>O código de barras não é desenhado enquanto o código não conferir.</source>
        <translation>El código de barras no se dibuja mientras el código no sea correcto.</translation>
    </message>
    <message>
        <source>&amp;Código:</source>
        <translation>&amp;Código:</translation>
    </message>
    <message>
        <source>Linha digitável ou código de barras de um boleto</source>
        <translation>Línea digitable o código de barras de un boleto</translation>
    </message>
    <message>
        <source>Os pontos, traços e espaços da linha digitável podem ficar; nada é gravado ao testar.</source>
        <translation>Los puntos, guiones y espacios de la línea digitable pueden quedar; nada se graba al probar.</translation>
    </message>
    <message>
        <source>Código de barras:</source>
        <translation>Código de barras:</translation>
    </message>
    <message>
        <source>Linha digitável:</source>
        <translation>Línea digitable:</translation>
    </message>
    <message>
        <source>Vencimento:</source>
        <translation>Vencimiento:</translation>
    </message>
    <message>
        <source>Ca&amp;mpos do tipo e o valor que cada um lê do código:</source>
        <translation>Ca&amp;mpos del tipo y el valor que cada uno lee del código:</translation>
    </message>
    <message>
        <source>não lido (fator %1)</source>
        <translation>no leído (factor %1)</translation>
    </message>
</context>
<context>
    <name>CodigoBoleto</name>
    <message>
        <source>Prefeituras</source>
        <translation>Municipalidades</translation>
    </message>
    <message>
        <source>Saneamento</source>
        <translation>Saneamiento</translation>
    </message>
    <message>
        <source>Energia elétrica e gás</source>
        <translation>Energía eléctrica y gas</translation>
    </message>
    <message>
        <source>Telecomunicações</source>
        <translation>Telecomunicaciones</translation>
    </message>
    <message>
        <source>Órgãos governamentais</source>
        <translation>Órganos gubernamentales</translation>
    </message>
    <message>
        <source>Carnês e assemelhados</source>
        <translation>Carnés y similares</translation>
    </message>
    <message>
        <source>Multas de trânsito</source>
        <translation>Multas de tránsito</translation>
    </message>
    <message>
        <source>Uso exclusivo do banco</source>
        <translation>Uso exclusivo del banco</translation>
    </message>
    <message>
        <source>Dígito verificador %1 inválido: informado %2, calculado %3 (módulo %4).</source>
        <translation>Dígito verificador %1 inválido: informado %2, calculado %3 (módulo %4).</translation>
    </message>
    <message>
        <source>geral do código de barras</source>
        <translation>general del código de barras</translation>
    </message>
    <message>
        <source>do campo 1</source>
        <translation>del campo 1</translation>
    </message>
    <message>
        <source>do campo 2</source>
        <translation>del campo 2</translation>
    </message>
    <message>
        <source>do campo 3</source>
        <translation>del campo 3</translation>
    </message>
    <message>
        <source>geral (campo 4)</source>
        <translation>general (campo 4)</translation>
    </message>
    <message>
        <source>do campo %1</source>
        <translation>del campo %1</translation>
    </message>
    <message>
        <source>Código da moeda %1 inválido: um boleto em reais tem 9.</source>
        <translation>Código de moneda %1 inválido: un boleto en reales tiene 9.</translation>
    </message>
    <message>
        <source>Fator de vencimento %1 não existe: os fatores vão de 1000 a 9999 (0000 é sem vencimento).</source>
        <translation>El factor de vencimiento %1 no existe: los factores van de 1000 a 9999 (0000 es sin vencimiento).</translation>
    </message>
    <message>
        <source>Fator de vencimento %1 fora da janela de pagamento: nenhuma data de %2 a %3 (3.000 dias antes e 5.500 dias depois de %4).</source>
        <translation>Factor de vencimiento %1 fuera de la ventana de pago: ninguna fecha de %2 a %3 (3.000 días antes y 5.500 días después de %4).</translation>
    </message>
    <message>
        <source>Segmento %1 não é definido: os segmentos são de 1 a 7 e 9.</source>
        <translation>El segmento %1 no está definido: los segmentos son de 1 a 7 y 9.</translation>
    </message>
    <message>
        <source>O código tem caracteres que não são dígitos: &quot;%1&quot;.</source>
        <translation>El código tiene caracteres que no son dígitos: &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Informe a linha digitável ou o código de barras.</source>
        <translation>Informe la línea digitable o el código de barras.</translation>
    </message>
    <message>
        <source>Identificador de valor inválido: o terceiro dígito é %1; esperado 6, 7, 8 ou 9.</source>
        <translation>Identificador de valor inválido: el tercer dígito es %1; se esperaba 6, 7, 8 o 9.</translation>
    </message>
    <message>
        <source>Uma linha digitável de 48 dígitos é de arrecadação e começa por 8.</source>
        <translation>Una línea digitable de 48 dígitos es de recaudación y empieza por 8.</translation>
    </message>
    <message>
        <source>O código tem %1 dígito(s); são esperados 44 (código de barras), 47 (linha digitável de boleto) ou 48 (linha digitável de arrecadação).</source>
        <translation>El código tiene %1 dígito(s); se esperan 44 (código de barras), 47 (línea digitable de boleto) o 48 (línea digitable de recaudación).</translation>
    </message>
</context>
</TS>
