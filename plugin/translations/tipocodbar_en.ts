<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pt_BR">
<context>
    <name>TF_TipoCodBar</name>
    <message>
        <source>Tipo de CodBar</source>
        <translation>Barcode Type</translation>
    </message>
    <message>
        <source>Código</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Padrão</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>Adiciona</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Modifica</source>
        <translation>Modify</translation>
    </message>
    <message>
        <source>Exclui</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Tipo</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Descrição Campo</source>
        <translation>Field Description</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Operação não permitida! Já existe um Tipo de Codigo de Barras Padrão para este Banco.</source>
        <translation>Operation not allowed! This Bank already has a default Barcode Type.</translation>
    </message>
    <message>
        <source>Não foi encontrado nenhum &quot;Tipo de CodBar&quot; para ser excluído!</source>
        <translation>No &quot;Barcode Type&quot; was found to be deleted!</translation>
    </message>
    <message>
        <source>Não foi encontrado nenhum &quot;Tipo de CodBar&quot; para ser copiado!</source>
        <translation>No &quot;Barcode Type&quot; was found to be copied!</translation>
    </message>
    <message>
        <source>Existem registros de campos para esse tipo de CodBar.</source>
        <translation>This Barcode Type has fields.</translation>
    </message>
    <message>
        <source>Deseja excluir eles para poder continuar?</source>
        <translation>Do you want to delete them in order to continue?</translation>
    </message>
    <message>
        <source>Campos</source>
        <translation>Fields</translation>
    </message>
    <message>
        <source>Testar</source>
        <translation>Test</translation>
    </message>
</context>
<context>
    <name>TF_Config_Boleto</name>
    <message>
        <source>Detalhes Pagamento Eletrônico</source>
        <translation>Electronic Payment Details</translation>
    </message>
    <message>
        <source>Ordem</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>Campo</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Descrição</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Posição</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Tamanho</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Pesquisa Proprietário</source>
        <translation>Search Owner</translation>
    </message>
    <message>
        <source> Tipo </source>
        <translation> Kind </translation>
    </message>
    <message>
        <source>Código Barra</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>Linha Digitável</source>
        <translation>Typeable Line</translation>
    </message>
    <message>
        <source>Nome de Campo Inválido!</source>
        <translation>Invalid Field Name!</translation>
    </message>
</context>
</TS>
