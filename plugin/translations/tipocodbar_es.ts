<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="pt_BR">
<context>
    <name>TF_TipoCodBar</name>
    <message>
        <source>Tipo de CodBar</source>
        <translation>Tipo de Código de Barras</translation>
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
        <source>Padrão</source>
        <translation>Predeterminado</translation>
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
        <source>Operação não permitida! Já existe um Tipo de Codigo de Barras Padrão para este Banco.</source>
        <translation>¡Operación no permitida! Ya existe un Tipo de Código de Barras predeterminado para este Banco.</translation>
    </message>
    <message>
        <source>Não foi encontrado nenhum &quot;Tipo de CodBar&quot; para ser excluído!</source>
        <translation>¡No se encontró ningún &quot;Tipo de Código de Barras&quot; para eliminar!</translation>
    </message>
    <message>
        <source>Não foi encontrado nenhum &quot;Tipo de CodBar&quot; para ser copiado!</source>
        <translation>¡No se encontró ningún &quot;Tipo de Código de Barras&quot; para copiar!</translation>
    </message>
    <message>
        <source>Existem registros de campos para esse tipo de CodBar.</source>
        <translation>Existen campos registrados para este tipo de Código de Barras.</translation>
    </message>
    <message>
        <source>Deseja excluir eles para poder continuar?</source>
        <translation>¿Desea eliminarlos para poder continuar?</translation>
    </message>
    <message>
        <source>Campos</source>
        <translation>Campos</translation>
    </message>
    <message>
        <source>Testar</source>
        <translation>Probar</translation>
    </message>
</context>
<context>
    <name>TF_Config_Boleto</name>
    <message>
        <source>Detalhes Pagamento Eletrônico</source>
        <translation>Detalles Pago Electrónico</translation>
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
        <source>Descrição</source>
        <translation>Descripción</translation>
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
        <source>Pesquisa Proprietário</source>
        <translation>Busca Propietario</translation>
    </message>
    <message>
        <source> Tipo </source>
        <translation> Tipo </translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Código de Barras</translation>
    </message>
    <message>
        <source>Linha Digitável</source>
        <translation>Línea Digitable</translation>
    </message>
    <message>
        <source>Nome de Campo Inválido!</source>
        <translation>¡Nombre de Campo Inválido!</translation>
    </message>
</context>
</TS>
