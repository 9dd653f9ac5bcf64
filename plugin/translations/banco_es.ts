<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_Banco_Detalhe</name>
    <message>
        <source>Detalhes do Banco</source>
        <translation>Detalles del Banco</translation>
    </message>
    <message>
        <source>Banco</source>
        <translation>Banco</translation>
    </message>
    <message>
        <source>Nome</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Página Web</source>
        <translation>Página Web</translation>
    </message>
    <message>
        <source>Banco Correspondente</source>
        <translation>Banco Corresponsal</translation>
    </message>
    <message>
        <source>Pagamento Eletrônico</source>
        <translation>Pago Electrónico</translation>
    </message>
    <message>
        <source>Cheque</source>
        <translation>Cheque</translation>
    </message>
    <message>
        <source>Tipos de Códigos de Barra</source>
        <translation>Tipos de Códigos de Barras</translation>
    </message>
    <message>
        <source>Extrato Bancário</source>
        <translation>Extracto Bancario</translation>
    </message>
    <message>
        <source>Produtos Financeiros</source>
        <translation>Productos Financieros</translation>
    </message>
    <message>
        <source>Gera Remessa</source>
        <translation>Genera Remesa</translation>
    </message>
    <message>
        <source>Processa Retorno</source>
        <translation>Procesa Retorno</translation>
    </message>
    <message>
        <source>Leiaute</source>
        <translation>Diseño</translation>
    </message>
    <message>
        <source>Codigo ISPB</source>
        <translation>Código ISPB</translation>
    </message>
    <message>
        <source>Versão Layout Arquivo</source>
        <translation>Versión Diseño Archivo</translation>
    </message>
    <message>
        <source>Densidade Gravação Remessa</source>
        <translation>Densidad Grabación Remesa</translation>
    </message>
    <message>
        <source>Número Inícial Remessa</source>
        <translation>Número Inicial Remesa</translation>
    </message>
    <message>
        <source>Quantidade Cheques</source>
        <translation>Cantidad Cheques</translation>
    </message>
    <message>
        <source>Quantidade Linhas</source>
        <translation>Cantidad Líneas</translation>
    </message>
    <message>
        <source>Largura</source>
        <translation>Ancho</translation>
    </message>
    <message>
        <source>Digito Impressora</source>
        <translation>Dígito Impresora</translation>
    </message>
    <message>
        <source>&amp;R$ 1.234,78</source>
        <translation>&amp;R$ 1.234,78</translation>
    </message>
    <message>
        <source>(&amp;Hum mil, Duzentos e trinta e quatro reais e Setenta e </source>
        <translation>(&amp;Mil doscientos treinta y cuatro reales con setenta y </translation>
    </message>
    <message>
        <source>&amp;Oito Centavos)</source>
        <translation>&amp;Ocho Centavos)</translation>
    </message>
    <message>
        <source>No&amp;me da Empresa</source>
        <translation>No&amp;mbre de la Empresa</translation>
    </message>
    <message>
        <source>C&amp;idade, Dia de Mês </source>
        <translation>C&amp;iudad, Día de Mes </translation>
    </message>
    <message>
        <source>&amp;Ano</source>
        <translation>&amp;Año</translation>
    </message>
    <message>
        <source>&amp;Vencimento</source>
        <translation>&amp;Vencimiento</translation>
    </message>
    <message>
        <source>Pague por este cheque</source>
        <translation>Páguese por este cheque</translation>
    </message>
    <message>
        <source>Nominal a</source>
        <translation>A la orden de</translation>
    </message>
    <message>
        <source>Assinatura</source>
        <translation>Firma</translation>
    </message>
    <message>
        <source>Adiciona</source>
        <translation>Agrega</translation>
    </message>
    <message>
        <source>Modifica</source>
        <translation>Modifica</translation>
    </message>
    <message>
        <source>Exclui</source>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>&amp;Copia</source>
        <translation>&amp;Copia</translation>
    </message>
    <message>
        <source>Cópia</source>
        <translation>Copia</translation>
    </message>
    <message>
        <source>&amp;Adiciona</source>
        <translation>&amp;Agrega</translation>
    </message>
    <message>
        <source>&amp;Modifica</source>
        <translation>&amp;Modifica</translation>
    </message>
    <message>
        <source>&amp;Exclui</source>
        <translation>&amp;Elimina</translation>
    </message>
    <message>
        <source>Código de Barra Padrão</source>
        <translation>Código de Barras Estándar</translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Código</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>Descrição Extrato</source>
        <translation>Descripción Extracto</translation>
    </message>
    <message>
        <source>Histórico Crédito</source>
        <translation>Histórico Crédito</translation>
    </message>
    <message>
        <source>Histórico Débito</source>
        <translation>Histórico Débito</translation>
    </message>
    <message>
        <source>Forma Busca</source>
        <translation>Forma Búsqueda</translation>
    </message>
    <message>
        <source>Atualiza Extrato</source>
        <translation>Actualiza Extracto</translation>
    </message>
    <message>
        <source>O Código ISPB aceita somente dígitos (até 8).</source>
        <translation>El Código ISPB acepta solamente dígitos (hasta 8).</translation>
    </message>
    <message>
        <source>Não há produto financeiro para excluir.</source>
        <translation>No hay producto financiero para eliminar.</translation>
    </message>
    <message>
        <source>Deseja excluir o registro ?</source>
        <translation>¿Desea eliminar el registro?</translation>
    </message>
    <message>
        <source>&amp;Testar Extrato</source>
        <translation>&amp;Probar Extracto</translation>
    </message>
    <message>
        <source>Confere um extrato OFX do banco com estes mapeamentos</source>
        <translation>Confronta un extracto OFX del banco con estos mapeos</translation>
    </message>
    <message>
        <source>Visuali&amp;zar</source>
        <translation>Visuali&amp;zar</translation>
    </message>
    <message>
        <source>Desenha o cheque na grade da impressora, com os conflitos, e imprime um teste</source>
        <translation>Dibuja el cheque en la grilla de la impresora, con los conflictos, e imprime una prueba</translation>
    </message>
    <message>
        <source>Código e nome não podem ser alterados: há boletos homologados para contas deste banco.</source>
        <translation>Código y nombre no se pueden modificar: hay boletos homologados para cuentas de este banco.</translation>
    </message>
    <message>
        <source>Descrição Crédito</source>
        <translation>Descripción Crédito</translation>
    </message>
    <message>
        <source>Descrição Débito</source>
        <translation>Descripción Débito</translation>
    </message>
    <message>
        <source>Texto Exato</source>
        <translation>Texto Exacto</translation>
    </message>
    <message>
        <source>Texto Iniciado Por</source>
        <translation>Texto Iniciado Por</translation>
    </message>
    <message>
        <source>Sim</source>
        <translation>Sí</translation>
    </message>
    <message>
        <source>Não</source>
        <translation>No</translation>
    </message>
    <message>
        <source>L %1 C %2</source>
        <translation>L %1 C %2</translation>
    </message>
</context>
<context>
    <name>TDetalheBancoCheque</name>
    <message>
        <source>Detalhes do Valor...</source>
        <translation>Detalles del Valor...</translation>
    </message>
    <message>
        <source>Detalhes do Extenso 1...</source>
        <translation>Detalles del Monto en Letras 1...</translation>
    </message>
    <message>
        <source>Detalhes do Extenso 2...</source>
        <translation>Detalles del Monto en Letras 2...</translation>
    </message>
    <message>
        <source>Detalhes do Nominal...</source>
        <translation>Detalles del Beneficiario...</translation>
    </message>
    <message>
        <source>Detalhes da Cidade e Data...</source>
        <translation>Detalles de la Ciudad y Fecha...</translation>
    </message>
    <message>
        <source>Detalhes do Ano...</source>
        <translation>Detalles del Año...</translation>
    </message>
    <message>
        <source>Detalhes Vencimento</source>
        <translation>Detalles Vencimiento</translation>
    </message>
    <message>
        <source>Linha</source>
        <translation>Línea</translation>
    </message>
    <message>
        <source>Coluna</source>
        <translation>Columna</translation>
    </message>
    <message>
        <source>Qtd. Caracteres</source>
        <translation>Cant. Caracteres</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Descripción</translation>
    </message>
    <message>
        <source>&amp;Sair</source>
        <translation>&amp;Salir</translation>
    </message>
    <message>
        <source>Somente números de 0 a 9999.</source>
        <translation>Solo números de 0 a 9999.</translation>
    </message>
    <message>
        <source>Fechar a tela</source>
        <translation>Cierra la pantalla</translation>
    </message>
    <message>
        <source>4 - AAAA</source>
        <translation>4 - AAAA</translation>
    </message>
    <message>
        <source>2 - AA</source>
        <translation>2 - AA</translation>
    </message>
</context>
<context>
    <name>TF_Banco</name>
    <message>
        <source>agência</source>
        <translation>agencia</translation>
    </message>
    <message>
        <source>agências</source>
        <translation>agencias</translation>
    </message>
    <message>
        <source>conta corrente</source>
        <translation>cuenta corriente</translation>
    </message>
    <message>
        <source>contas correntes</source>
        <translation>cuentas corrientes</translation>
    </message>
    <message>
        <source>tipo de código de barras de boleto</source>
        <translation>tipo de código de barras de boleto</translation>
    </message>
    <message>
        <source>tipos de código de barras de boleto</source>
        <translation>tipos de código de barras de boleto</translation>
    </message>
    <message>
        <source>campo de boleto</source>
        <translation>campo de boleto</translation>
    </message>
    <message>
        <source>campos de boleto</source>
        <translation>campos de boleto</translation>
    </message>
    <message>
        <source>mapeamento de extrato</source>
        <translation>mapeo de extracto</translation>
    </message>
    <message>
        <source>mapeamentos de extrato</source>
        <translation>mapeos de extracto</translation>
    </message>
    <message>
        <source>produto financeiro</source>
        <translation>producto financiero</translation>
    </message>
    <message>
        <source>produtos financeiros</source>
        <translation>productos financieros</translation>
    </message>
    <message>
        <source>O banco %1 não pode ser excluído porque ainda é usado por: %2.</source>
        <translation>El banco %1 no se puede eliminar porque todavía lo usan: %2.</translation>
    </message>
</context>
</TS>
